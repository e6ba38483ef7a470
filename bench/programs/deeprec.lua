-- A deep recursion: a function that calls itself 100,000 levels deep, 5 times.
local function depth(n)
  if n == 0 then return 0 end
  return depth(n - 1) + 1
end
local s = 0
for r = 1, 5 do s = s + depth(100000) end
print(s)
