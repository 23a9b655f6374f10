#pragma once

#include <QList>

// The heights of a reversed list's loaded rows, newest (row 0) at the bottom,
// and where each row lies measured upwards from the content's bottom edge.
class RowStack {
public:
    explicit RowStack(int padding = 8) : _padding(padding) {}

    // Replaces every height (rows 0 to n-1).
    void assign(QList<int> heights);
    // Adds older rows above the loaded ones.
    void append(const QList<int> &heights);
    void setHeight(qsizetype row, int height);

    qsizetype size() const { return _heights.size(); }
    int height(qsizetype row) const { return _heights[row]; }
    // Distance from the content's bottom edge to the bottom / top edge of a row.
    qint64 bottomOf(qsizetype row) const;
    qint64 topOf(qsizetype row) const { return bottomOf(row) + _heights[row]; }
    // The whole content, with the padding above and below.
    qint64 contentHeight() const;
    // The row that covers a distance from the bottom edge (clamped to the loaded rows); -1 when empty.
    qsizetype rowAt(qint64 fromBottom) const;

private:
    void ensureSums() const;

    int _padding;
    QList<int> _heights;
    // _sums[i]: the heights of rows 0 to i-1; entries from _valid on are recomputed when read.
    mutable QList<qint64> _sums{0};
    mutable qsizetype _valid = 1;
};
