#pragma once

#include <QString>

#include <functional>

class QWidget;

// The bar of the chat list pages: a back button (key "back") when there is a
// back action, then the title, bold where the page stands beside the rail.
QWidget *chatPageBar(QWidget *page, const QString &title, std::function<void()> back, bool bold);
