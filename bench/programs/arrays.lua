-- Nested loops over an array: fill 1000 elements, then sum them 300 times.
local a = {}
for i = 1, 1000 do a[i] = i % 10 end
local s = 0
for r = 1, 300 do
  for i = 1, 1000 do s = s + a[i] end
end
print(s)
