#include "app/startup.h"

int main() { return orvex::app::run_workbench(); }
