for i = 1, 100 do string.pack('c4000000', '') end
return {}