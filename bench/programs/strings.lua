-- String building: 50,000 appends of a short piece, then the length.
local parts = {}
for i = 1, 50000 do parts[#parts + 1] = "ab" end
local t = table.concat(parts)
print(#t)
