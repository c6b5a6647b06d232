/*
 * Answers a command-line question and exits, or otherwise runs the workbench.
 */
#include <iostream>

#include "app/command_line.h"
#include "app/startup.h"

int main(int argc, char** argv) {
  if (auto exit_code = orvex::app::answer_command_line(argc, argv, std::cout)) return *exit_code;
  return orvex::app::run_workbench();
}
