#pragma once

#include <QList>

class QWidget;

namespace toolkit {

// Makes Tab go through the parts of a screen in the order given, as they are
// seen, each part through its own focusable controls in their present order.
// Parts that are null or hold nothing focusable are passed over.
void orderTabs(const QList<QWidget *> &parts);

} // namespace toolkit
