-- Transmitted messages as the decode manager hands them over: bytes in which a backslash escapes
-- the next byte. "\1" to "\4" are the function characters FNC1 to FNC4, "\?" a character that could
-- not be decoded, a backslash before any other byte is that byte, and a backslash at the end
-- stands for nothing.
local M = {}

local CONTROL = { [0] = "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT", "LF", "VT",
  "FF", "CR", "SO", "SI", "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB",
  "ESC", "FS", "GS", "RS", "US", "SP" }

-- Calls on_char(byte), on_fnc(digit) or on_bad() for each item of the message.
function M.walk(raw, on_char, on_fnc, on_bad)
  local i, n = 1, #raw
  while i <= n do
    local b = raw:byte(i)
    if b == 92 then -- backslash
      i = i + 1
      if i > n then break end
      local c = raw:byte(i)
      if c >= 49 and c <= 52 then on_fnc(c - 48)
      elseif c == 63 then on_bad()
      else on_char(c) end
    else
      on_char(b)
    end
    i = i + 1
  end
end

-- The message for reading: control characters, function characters, bad characters and bytes
-- above 126 named between guillemets («GS», «FNC1», «BAD», «0xE9»).
function M.display(raw)
  local out = {}
  M.walk(raw,
    function(c)
      if c <= 32 then out[#out + 1] = "«" .. CONTROL[c] .. "»"
      elseif c <= 126 then out[#out + 1] = string.char(c)
      else out[#out + 1] = string.format("«0x%02X»", c) end
    end,
    function(d) out[#out + 1] = "«FNC" .. d .. "»" end,
    function() out[#out + 1] = "«BAD»" end)
  return table.concat(out)
end

-- The data bytes: FNC1 as GS (0x1D), other function characters dropped, bad characters as "?".
function M.data(raw)
  local out = {}
  M.walk(raw,
    function(c) out[#out + 1] = string.char(c) end,
    function(d) if d == 1 then out[#out + 1] = "\29" end end,
    function() out[#out + 1] = "?" end)
  return table.concat(out)
end

-- Codes that carry GS1 element strings: GS1 QR (FNC1 in first position), GS1 DataMatrix, GS1-128
-- and the GS1 DataBar family.
local GS1_SUB_TYPES = {
  [0] = { [3] = true, [4] = true },
  [1] = { [2] = true, [5] = true, [8] = true, [11] = true },
  [2] = { [20] = true, [24] = true, [25] = true, [26] = true, [27] = true },
}

function M.is_gs1(code)
  local subs = GS1_SUB_TYPES[code.family]
  return subs ~= nil and subs[code.sub_type] == true
end

-- The message object of a code as templates use it: msg.raw, msg.text (for reading), msg.data,
-- msg.gs1 and msg.get_ai("01"), the data of an Application Identifier ("-" when there is none).
function M.of(code)
  local raw = code.message or ""
  local msg = { raw = raw, gs1 = M.is_gs1(code) }
  msg.text = M.display(raw)
  msg.data = M.data(raw)
  local elements
  function msg.get_ai(ai)
    if not msg.gs1 then return "-" end
    elements = elements or gs1.check(raw).elements
    for _, e in ipairs(elements) do
      if e.ai == tostring(ai) then return e.data end
    end
    return "-"
  end
  return msg
end

return M
