-- A function with five locals besides its argument, called on every pass;
-- 150,000 passes.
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
for i = 1, 150000 do
  s = (s + spread(i % 1000)) % 1000000
end
print(s)
