-- Double arithmetic: a sum of sqrt(x) * sin(x) + x / (1 + x) over x = 0.001
-- to 1000 in steps of 0.001, printed as the whole part of the sum times 1000.
local sqrt, sin = math.sqrt, math.sin
local s = 0.0
for i = 1, 1000000 do
  local x = i * 0.001
  s = s + sqrt(x) * sin(x) + x / (1 + x)
end
print(math.floor(s * 1000))
