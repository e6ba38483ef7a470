-- A numeric loop: a running sum of (i * 7) mod 13, kept below 10,007, for
-- i = 1 to 30,000, 100 times.
local s = 0
for r = 1, 100 do
  for i = 1, 30000 do
    s = (s + (i * 7) % 13) % 10007
  end
end
print(s)
