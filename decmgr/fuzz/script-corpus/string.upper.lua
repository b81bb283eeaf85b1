local s = string.rep('xxxxxxxxxxxxxxxx', 1 << 16)
for i = 1, 200 do s:upper() end
return {}