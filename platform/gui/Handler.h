#pragma once

#include <QObject>
#include <QWidget>

#include <functional>
#include <type_traits>

// Runs an event handler. An error that ends it is shown in the error box and the program goes on;
// no exception reaches the event loop. A file that another copy of the program kept locked is told
// by name. A settings store found unusable meanwhile is told once per
// run of the program, when the outermost handler is over.
void runHandler(QWidget *parent, const std::function<void()> &handler);

namespace HandlerDetail {

// Calls the handler with the signal's arguments when it takes them, without any otherwise; a member
// function is called on the receiver.
template<typename Receiver, typename Handler, typename... Arguments>
void invoke(Receiver *receiver, const Handler &handler, const Arguments &...arguments)
{
    if constexpr (std::is_member_function_pointer_v<Handler>) {
        if constexpr (std::is_invocable_v<const Handler &, Receiver *, const Arguments &...>)
            std::invoke(handler, receiver, arguments...);
        else
            std::invoke(handler, receiver);
    } else {
        if constexpr (std::is_invocable_v<const Handler &, const Arguments &...>)
            std::invoke(handler, arguments...);
        else
            std::invoke(handler);
    }
}

} // namespace HandlerDetail

// Connects a signal to an event handler that runs inside the error boundary of runHandler(), with
// the error box over the receiver. The handler is a member function of the receiver or any
// callable; it takes the signal's arguments or none.
template<typename Sender, typename Signal, typename Receiver, typename Handler>
QMetaObject::Connection connectHandler(Sender *sender, Signal signal, Receiver *receiver, Handler handler)
{
    static_assert(std::is_base_of_v<QWidget, Receiver>, "the error box needs a window to stand over");
    return QObject::connect(sender, signal, receiver, [receiver, handler](const auto &...arguments) {
        runHandler(receiver, [&] { HandlerDetail::invoke(receiver, handler, arguments...); });
    });
}
