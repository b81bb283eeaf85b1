for i = 1, 100000 do tostring(1e300) end
return {}