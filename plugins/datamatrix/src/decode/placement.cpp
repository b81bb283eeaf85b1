#include "decode/placement.h"

#include <stdexcept>
#include <vector>

namespace hbx::dmx {

namespace {

class Walk {
public:
    Walk(int nrow, int ncol) : nrow_(nrow), ncol_(ncol), visited_(static_cast<size_t>(nrow) * ncol, false) {}

    std::vector<CodewordModules> run()
    {
        int row = 4, col = 0;
        do {
            // The four corner shapes come first where the sweep meets them.
            if (row == nrow_ && col == 0)
                corner1();
            if (row == nrow_ - 2 && col == 0 && ncol_ % 4 != 0)
                corner2();
            if (row == nrow_ - 2 && col == 0 && ncol_ % 8 == 4)
                corner3();
            if (row == nrow_ + 4 && col == 2 && ncol_ % 8 == 0)
                corner4();
            do { // upward and to the right
                if (unread(row, col))
                    utah(row, col);
                row -= 2;
                col += 2;
            } while (row >= 0 && col < ncol_);
            row += 1;
            col += 3;
            do { // downward and to the left
                if (unread(row, col))
                    utah(row, col);
                row += 2;
                col -= 2;
            } while (row < nrow_ && col >= 0);
            row += 3;
            col += 1;
        } while (row < nrow_ || col < ncol_);
        return std::move(codewords_);
    }

private:
    // An anchor inside the matrix not yet taken by an earlier codeword. Testing both bounds on
    // both sweeps keeps sizes that are no ECC 200 size inside the matrix.
    bool unread(int row, int col) const
    {
        return row >= 0 && row < nrow_ && col >= 0 && col < ncol_ &&
               !visited_[static_cast<size_t>(row) * ncol_ + col];
    }

    // One bit; positions off the top or left edge wrap to the opposite side (Annex F.2).
    void module(CodewordModules& cw, int bit, int row, int col)
    {
        if (row < 0) {
            row += nrow_;
            col += 4 - ((nrow_ + 4) % 8);
        }
        if (col < 0) {
            col += ncol_;
            row += 4 - ((ncol_ + 4) % 8);
        }
        // ISO/IEC 21471 Annex E: in the DMRE sizes 26x40 and 26x48 the left-edge wrap can pass the
        // bottom row; it continues from the top.
        if (row >= nrow_)
            row -= nrow_;
        if (row < 0 || row >= nrow_ || col < 0 || col >= ncol_)
            throw std::out_of_range("Fallen off matrix");
        visited_[static_cast<size_t>(row) * ncol_ + col] = true;
        cw[static_cast<size_t>(bit)] = {row, col};
    }

    // The standard codeword shape with its bit 8 at (row, col).
    void utah(int row, int col)
    {
        CodewordModules cw{};
        module(cw, 0, row - 2, col - 2);
        module(cw, 1, row - 2, col - 1);
        module(cw, 2, row - 1, col - 2);
        module(cw, 3, row - 1, col - 1);
        module(cw, 4, row - 1, col);
        module(cw, 5, row, col - 2);
        module(cw, 6, row, col - 1);
        module(cw, 7, row, col);
        codewords_.push_back(cw);
    }

    void corner(const std::array<PlacementModule, 8>& bits)
    {
        CodewordModules cw{};
        for (int i = 0; i < 8; ++i)
            module(cw, i, bits[static_cast<size_t>(i)].row, bits[static_cast<size_t>(i)].col);
        codewords_.push_back(cw);
    }

    void corner1()
    {
        const int r = nrow_, c = ncol_;
        corner({{{r - 1, 0}, {r - 1, 1}, {r - 1, 2}, {0, c - 2}, {0, c - 1}, {1, c - 1}, {2, c - 1}, {3, c - 1}}});
    }
    void corner2()
    {
        const int r = nrow_, c = ncol_;
        corner({{{r - 3, 0}, {r - 2, 0}, {r - 1, 0}, {0, c - 4}, {0, c - 3}, {0, c - 2}, {0, c - 1}, {1, c - 1}}});
    }
    void corner3()
    {
        const int r = nrow_, c = ncol_;
        corner({{{r - 3, 0}, {r - 2, 0}, {r - 1, 0}, {0, c - 2}, {0, c - 1}, {1, c - 1}, {2, c - 1}, {3, c - 1}}});
    }
    void corner4()
    {
        const int r = nrow_, c = ncol_;
        corner({{{r - 1, 0}, {r - 1, c - 1}, {0, c - 3}, {0, c - 2}, {0, c - 1}, {1, c - 3}, {1, c - 2}, {1, c - 1}}});
    }

    int nrow_;
    int ncol_;
    std::vector<bool> visited_;
    std::vector<CodewordModules> codewords_;
};

} // namespace

std::vector<CodewordModules> placeCodewords(int nrow, int ncol)
{
    if (nrow < 1 || ncol < 1)
        throw std::out_of_range("Fallen off matrix");
    return Walk(nrow, ncol).run();
}

} // namespace hbx::dmx
