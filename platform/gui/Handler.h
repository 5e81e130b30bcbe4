#pragma once

#include <functional>

class QWidget;

// Runs an event handler. An error that ends it is shown in the error box and the program goes on;
// no exception reaches the event loop.
void runHandler(QWidget *parent, const std::function<void()> &handler);
