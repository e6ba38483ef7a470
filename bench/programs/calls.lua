-- A call-heavy loop: a function of three arguments and a function that
-- raises a counter held in a table, each called on every pass.
local function mix(a, b, c) return a * 2 + b - c end
local function bump(t) t[1] = t[1] + 1 end
local s, n = 0, {0}
for i = 1, 200000 do
  s = s + mix(i % 10, 3, 1)
  bump(n)
end
print(s + n[1])
