-- A call-heavy loop: a function of three arguments and a function that
-- raises a counter held in a table, each called on every pass; 2,000 passes,
-- 100 times, each round's sums folded into a checksum.
local function mix(a, b, c) return a * 2 + b - c end
local function bump(t) t[1] = t[1] + 1 end
local c = 0
for r = 1, 100 do
  local s, n = 0, {0}
  for i = 1, 2000 do
    s = s + mix((i + r) % 10, 3, 1)
    bump(n)
  end
  c = (c * 3 + s + n[1]) % 10007
end
print(c)
