-- A function with Double locals, called on every pass; 150,000 passes, the
-- sum printed as the whole part of its thousandfold.
local sqrt = math.sqrt
local function blend(x)
  local a, b, c, d
  a = x * 0.5
  b = a * a + 1.25
  c = sqrt(b) - a
  d = c / (1 + x)
  return a + b * 0.001 + c + d
end
local s = 0.0
for i = 1, 150000 do
  s = s + blend((i % 1000) * 0.01)
end
print(math.floor(s * 1000))
