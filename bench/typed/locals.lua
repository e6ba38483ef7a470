-- A function with five locals besides its argument, called on every pass;
-- 10,000 passes, 15 times.
local function spread(n)
  local a, b, c, d, e
  a = n * 2
  b = a + 3
  c = b % 7
  d = a + c
  e = (d * c) % 11
  return a + b + c + d + e
end
local s = 0
for r = 1, 15 do
  for i = 1, 10000 do
    s = (s + spread((i + r) % 1000)) % 10007
  end
end
print(s)
