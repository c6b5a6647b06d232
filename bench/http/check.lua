-- wrk script: every answer must have status 200 and a body of EXPECT_SIZE bytes; the
-- others are counted and reported, so a side that answers errors fast cannot win.
-- Usage: EXPECT_SIZE=10240 HOST=localhost:9847 wrk -s check.lua ...
local expected = tonumber(os.getenv("EXPECT_SIZE") or "-1")
local host = os.getenv("HOST")
local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  good = 0
  bad = 0
  if host then wrk.headers["Host"] = host end
end

function response(status, headers, body)
  if status == 200 and (expected < 0 or #body == expected) then
    good = good + 1
  else
    bad = bad + 1
  end
end

function done(summary, latency, requests)
  local good_total, bad_total = 0, 0
  for _, thread in ipairs(threads) do
    good_total = good_total + thread:get("good")
    bad_total = bad_total + thread:get("bad")
  end
  io.write(string.format("CHECKED good=%d bad=%d rps=%.0f p99_ms=%.2f\n", good_total, bad_total,
    good_total / (summary.duration / 1e6), latency:percentile(99) / 1000))
end
