-- HTML verification report of all codes of a scan, one section per code.
local report = require("report")
local message = require("message")

local R = {
  title = _("HTML Report"),
  extension = ".html",
  can_append = false,
  all_codes = true,
}

local h = report.html

local function row(out, cells, tag)
  tag = tag or "td"
  local parts = {}
  for i, c in ipairs(cells) do parts[i] = "<" .. tag .. ">" .. h(c) .. "</" .. tag .. ">" end
  out[#out + 1] = "<tr>" .. table.concat(parts) .. "</tr>"
end

function R.report(scan, index)
  local out = {}
  out[#out + 1] = "<!DOCTYPE html>"
  out[#out + 1] = "<html><head><meta charset=\"utf-8\"><title>" .. h(_("Verification Report")) .. "</title>"
  out[#out + 1] = "<style>body{font-family:sans-serif}table{border-collapse:collapse}"
    .. "td,th{border:1px solid #999;padding:2px 6px;text-align:left}</style></head><body>"
  out[#out + 1] = "<h1>" .. h(_("Verification Report")) .. "</h1>"
  out[#out + 1] = "<table>"
  row(out, { _("Scan time"), report.time_text(scan.time) })
  row(out, { _("Software"), scan.version.text })
  row(out, { _("Operator"), scan.platform.user .. " @ " .. scan.platform.computer })
  row(out, { _("Reader"), report.reader_line(scan.reader, scan.metric) })
  for _i, d in ipairs(scan.user_data) do row(out, { d.title ~= "" and d.title or d.id, d.value }) end
  out[#out + 1] = "</table>"
  for _i, code in ipairs(report.codes_of(scan, index)) do
    local v = code.verification
    out[#out + 1] = string.format("<h2>%s %d: %s</h2>", h(_("Code")), code.index + 1, h(report.symbology(code)))
    out[#out + 1] = "<table>"
    row(out, { _("Message"), message.display(code.message) })
    if v.graded then
      row(out, { _("Grade"), report.grade_label(v) })
      row(out, { _("Aperture"), report.length_text(v.aperture, scan.metric) })
    elseif v.verified then
      -- A code without a grade keeps its verdict; why it has none is among its parameters.
      row(out, { _("Grade"), _("Not graded") })
      row(out, { _("Status"), report.grade_status_text(v.fail_reason) })
    end
    out[#out + 1] = "</table>"
    local rows = report.param_rows(code.params, scan.metric)
    if #rows > 0 then
      out[#out + 1] = "<h3>" .. h(_("Parameters")) .. "</h3><table>"
      for _k, r in ipairs(rows) do row(out, { string.rep("\u{a0}\u{a0}", r.depth) .. r.name, r.value }) end
      out[#out + 1] = "</table>"
    end
    for _k, p in ipairs(code.plugin_results) do
      out[#out + 1] = string.format("<h3>%s: %s</h3>", h(p.title ~= "" and p.title or p.name),
        h(report.status_text(p.status)))
      if p.message ~= "" then out[#out + 1] = "<p>" .. h(p.message) .. "</p>" end
      if #p.details > 0 then
        out[#out + 1] = "<table>"
        for _d, d in ipairs(p.details) do
          local notes = table.concat(d.errors, "; ")
          if #d.warnings > 0 then notes = notes .. (notes ~= "" and "; " or "") .. table.concat(d.warnings, "; ") end
          row(out, { d.id, d.element, d.value, report.status_text(d.status), notes })
        end
        out[#out + 1] = "</table>"
      end
    end
  end
  out[#out + 1] = "</body></html>"
  out[#out + 1] = ""
  return table.concat(out, "\n")
end

return R
