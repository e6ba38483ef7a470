-- A numeric loop: the sum of (i * 7) mod 13 for i = 1 to 3,000,000.
local s = 0
for i = 1, 3000000 do
  s = s + (i * 7) % 13
end
print(s)
