// Parameter lists of linear codes as the linear decoder builds them, for the reflectance profile:
// the individual scans (list 41) with their profiles, reflectance lines, element widths and quiet
// zones, and the code's X dimension.
#pragma once

#include "hbx/app/decode_info.h"
#include "hbx/app/param_model.h"

#include <optional>
#include <utility>
#include <vector>

namespace hbx::ui::test {

struct Element {
    double widthUm;
    int reflectance;            // hbx_param_rmax for a bar, hbx_param_rmin for a space, -1 neither
    std::optional<double> modulation;
    std::optional<double> defects; // percent; graded 4 (pass) below 15, else 0 (fail)
};

struct Scan {
    int samples = 1000;
    int start = 0; // the profile's reference index
    std::vector<Element> elements;
    bool elementList = true;
    std::optional<double> leftQz;  // required modules
    std::optional<double> rightQz;
    std::optional<double> xdim;    // the scan's own X dimension
    double rmin = 8, rmax = 82, threshold = 45;
    bool profile = true;
};

// One node appended to parent, then freed (the parent holds the copy).
inline void adopt(hbx_param& parent, hbx_param& node)
{
    hbx_param_append(&parent, &node);
    hbx_param_free(&node);
}

inline hbx_param buildScan(const Scan& s, int number)
{
    hbx_param scan;
    hbx_param_init_array(&scan, hbx_param_scan_info, 0, 1);
    scan.instance = number;
    hbx_param n;
    if (s.profile) {
        hbx_param_init_double_array(&n, hbx_param_srp, s.samples, nullptr, 2, 0, 100, s.start);
        for (int i = 0; i < s.samples; ++i)
            n.p.double_array.values[i] = (i / 10) % 2 == 0 ? s.rmax : s.rmin; // bars and spaces
        n.valid = 1;
        n.instance = number;
        adopt(scan, n);
    }
    hbx_param_value v;
    adopt(scan, *hbx_param_init_percent(&n, hbx_param_rmin, 1, hbx_value_double(&v, s.rmin, 1)));
    adopt(scan, *hbx_param_init_percent(&n, hbx_param_rmax, 1, hbx_value_double(&v, s.rmax, 1)));
    adopt(scan, *hbx_param_init_percent(&n, hbx_param_threshold, 1, hbx_value_double(&v, s.threshold, 1)));
    if (s.xdim)
        adopt(scan, *hbx_param_init_dim_unit(&n, hbx_param_xdim, 1, hbx_unit_um, hbx_value_double(&v, *s.xdim, 1)));
    if (s.elementList) {
        hbx_param elements;
        hbx_param_init_array(&elements, hbx_param_element_width, 0, 0);
        int k = 0;
        for (const Element& e : s.elements) {
            hbx_param node;
            hbx_param_init_dim_unit(&node, hbx_param_width, 1, hbx_unit_um, hbx_value_double(&v, e.widthUm, 0));
            node.instance = ++k;
            if (e.reflectance != -1)
                adopt(node, *hbx_param_init_percent(&n, e.reflectance, 1, hbx_value_double(&v, 50, 1)));
            if (e.defects)
                adopt(node, *hbx_param_init_iso_double(&n, hbx_param_defects, *e.defects, *e.defects < 15 ? 4 : 0, 1));
            if (e.modulation)
                adopt(node, *hbx_param_init_iso_double(&n, hbx_param_modulation, *e.modulation, 4, 1));
            adopt(elements, node);
        }
        adopt(scan, elements);
    }
    for (const auto& [id, modules] : {std::pair{hbx_param_left_qz, s.leftQz}, std::pair{hbx_param_right_qz, s.rightQz}}) {
        if (!modules)
            continue;
        hbx_param_init_dim_unit(&n, id, 1, hbx_unit_modules, hbx_value_double(&v, *modules + 1, 1));
        hbx_param_set_min(&n, hbx_value_double(&v, *modules, 0), 0);
        adopt(scan, n);
    }
    return scan;
}

// A code's parameter list: the X dimension on the general page, the scans on the details page. Frees
// its trees.
class Code {
public:
    explicit Code(const std::vector<Scan>& scans, double xdimUm = 330, int scansCategory = hbx_category_details)
    {
        hbx_param_value v;
        THBXTopLevelParam xdim{hbx_category_general, 0, {}};
        hbx_param_init_dim_unit(&xdim.param, hbx_param_xdim, 1, hbx_unit_um, hbx_value_double(&v, xdimUm, 1));
        list.push_back(xdim);
        THBXTopLevelParam list41{scansCategory, 0, {}};
        hbx_param_init_array(&list41.param, hbx_param_individual_scans, 0, 0);
        int number = 0;
        for (const Scan& s : scans) {
            hbx_param scan = buildScan(s, ++number);
            adopt(list41.param, scan);
        }
        list.push_back(list41);
    }
    ~Code()
    {
        for (THBXTopLevelParam& t : list)
            hbx_param_free(&t.param);
    }
    Code(const Code&) = delete;
    Code& operator=(const Code&) = delete;

    hbx::app::THBXParamArray list;
};

} // namespace hbx::ui::test
