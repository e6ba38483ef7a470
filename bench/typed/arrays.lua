-- Nested loops over an array: fill 1000 elements, then sum them 300 times,
-- each sum folded into a checksum below 10,007.
local a = {}
for i = 1, 1000 do a[i] = i % 10 end
local c = 0
for r = 1, 300 do
  local s = 0
  for i = 1, 1000 do s = s + a[i] end
  c = (c * 3 + s + r) % 10007
end
print(c)
