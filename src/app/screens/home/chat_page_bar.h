#pragma once

#include <QString>

#include <functional>

class QWidget;

// The bar of the chat list pages: a back button (key "back") when there is a
// back action, then the title, bold where the page stands beside the rail.
QWidget *chatPageBar(QWidget *page, const QString &title, std::function<void()> back, bool bold);

// Lays `page` out as a page of its own over the chat screens: the bar (not
// bold), then a scrolled column at most 720 wide. Answers that column's
// widget, which has a vertical box layout for the page's content.
QWidget *chatScrolledPage(QWidget *page, const QString &title, std::function<void()> back);
