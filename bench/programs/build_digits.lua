-- String building: t = t + TStr$(Mod(i, 10)), 160,000 times, then the length.
local t = ""
for i = 1, 160000 do
  t = t .. tostring(i % 10)
end
print(#t)
