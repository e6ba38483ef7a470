-- String building: t += "ab", 160,000 times, then the length.
local t = ""
for i = 1, 160000 do
  t = t .. "ab"
end
print(#t)
