-- Plain-text verification report of one code; reports can be appended to one file.
local report = require("report")
local message = require("message")

local R = {
  title = _("Text Report"),
  extension = ".txt",
  can_append = true,
  all_codes = false,
}

local function line(out, label, value)
  out[#out + 1] = report.pad(label .. ":", 16) .. value
end

function R.report(scan, index, template, appending)
  local out = {}
  if appending then out[#out + 1] = string.rep("-", 72) end
  out[#out + 1] = _("Verification Report")
  out[#out + 1] = ""
  line(out, _("Scan time"), report.time_text(scan.time))
  line(out, _("Software"), scan.version.text)
  line(out, _("Operator"), scan.platform.user .. " @ " .. scan.platform.computer)
  line(out, _("System"), scan.platform.os)
  line(out, _("Reader"), report.reader_line(scan.reader, scan.metric))
  for _i, d in ipairs(scan.user_data) do line(out, d.title ~= "" and d.title or d.id, d.value) end
  for _i, code in ipairs(report.codes_of(scan, index)) do
    local v = code.verification
    out[#out + 1] = ""
    out[#out + 1] = string.format("%s %d: %s", _("Code"), code.index + 1, report.symbology(code))
    local sub = report.sub_type_text(code)
    if sub ~= "" then line(out, _("Variant"), sub) end
    line(out, _("Message"), message.display(code.message))
    if v.graded then
      line(out, _("Grade"), report.grade_label(v))
      line(out, _("Aperture"), report.length_text(v.aperture, scan.metric))
      if v.pass_grade >= 0 then line(out, _("Pass grade"), report.number(v.pass_grade, 1)) end
    elseif v.verified then
      -- A code without a grade keeps its verdict; why it has none is among its parameters.
      line(out, _("Grade"), _("Not graded"))
      line(out, _("Status"), report.grade_status_text(v.fail_reason))
    end
    local rows = report.param_rows(code.params, scan.metric)
    if #rows > 0 then
      out[#out + 1] = _("Parameters") .. ":"
      for _i, r in ipairs(rows) do
        out[#out + 1] = "  " .. report.pad(string.rep("  ", r.depth) .. r.name, 36) .. r.value
      end
    end
    for _i, p in ipairs(code.plugin_results) do
      out[#out + 1] = string.format("%s: %s  %s", p.title ~= "" and p.title or p.name,
        report.status_text(p.status), p.message)
      for _k, d in ipairs(p.details) do
        out[#out + 1] = string.format("  (%s) %s  %s  %s", d.id, d.value, report.status_text(d.status), d.element)
        for _e, e in ipairs(d.errors) do out[#out + 1] = "        " .. e end
        for _w, w in ipairs(d.warnings) do out[#out + 1] = "        " .. w end
      end
    end
  end
  out[#out + 1] = ""
  return table.concat(out, "\n")
end

return R
