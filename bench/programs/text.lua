-- Text processing: a sentence of 60 words is split into words with
-- string.find and string.sub, each word upper-cased and counted, the words
-- joined into one comma-separated line, and that line read back field by
-- field; 2,000 rounds.
local names = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"}
local txt = ""
local x = 7
for i = 1, 60 do
  x = (x * 1309 + 13849) % 65536
  txt = txt .. names[(x // 256) % 8 + 1] .. " "
end
local words, gammas, fields, chars = 0, 0, 0, 0
for r = 1, 2000 do
  -- Split at the blanks; every word, the last one too, is followed by one.
  local csv = ""
  local p = 1
  while true do
    local q = string.find(txt, " ", p, true)
    if q == nil then break end
    local w = string.upper(string.sub(txt, p, q - 1))
    words = words + 1
    if w == "GAMMA" then gammas = gammas + 1 end
    if csv == "" then
      csv = w
    else
      csv = csv .. "," .. w
    end
    p = q + 1
  end
  -- Read the line back: the last field has no comma after it.
  local n = #csv
  p = 1
  repeat
    local q = string.find(csv, ",", p, true)
    if q == nil then q = n + 1 end
    local f = string.sub(csv, p, q - 1)
    fields = fields + 1
    chars = chars + #f
    p = q + 1
  until p > n
end
print(words .. "," .. gammas .. "," .. fields .. "," .. chars)
