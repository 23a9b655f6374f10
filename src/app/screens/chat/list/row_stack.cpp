/*
 * Turns row heights into distances from the content's bottom edge through running sums that are
 * kept lazily. Replacing or changing a height just lowers the mark up to which the sums hold. The
 * next position query recomputes from that mark, so many changes in a row cost one pass.
 */
#include "screens/chat/list/row_stack.h"

#include <algorithm>

void RowStack::assign(QList<int> heights) {
    _heights = std::move(heights);
    _valid = 1;
}

void RowStack::append(const QList<int> &heights) { _heights.append(heights); }

void RowStack::setHeight(qsizetype row, int height) {
    if (_heights[row] == height)
        return;
    _heights[row] = height;
    _valid = std::min(_valid, row + 1);
}

void RowStack::ensureSums() const {
    if (_valid == _heights.size() + 1 && _sums.size() == _valid)
        return;
    _sums.resize(_heights.size() + 1);
    for (qsizetype i = _valid; i <= _heights.size(); ++i)
        _sums[i] = _sums[i - 1] + _heights[i - 1];
    _valid = _heights.size() + 1;
}

qint64 RowStack::bottomOf(qsizetype row) const {
    ensureSums();
    return _padding + _sums[row];
}

qint64 RowStack::contentHeight() const {
    return _heights.isEmpty() ? 0 : bottomOf(_heights.size() - 1) + _heights.last() + _padding;
}

qsizetype RowStack::rowAt(qint64 fromBottom) const {
    if (_heights.isEmpty())
        return -1;
    ensureSums();
    // The last row whose bottom lies at or below the point.
    const auto first = _sums.begin() + 1;
    const auto last = _sums.begin() + _heights.size() + 1;
    // Heights 40 and 60 with padding 8: a point at 50 becomes 42, the first sum above it is 100,
    // so row 1.
    const auto above = std::upper_bound(first, last, fromBottom - _padding);
    return std::clamp<qsizetype>(above - first, 0, _heights.size() - 1);
}
