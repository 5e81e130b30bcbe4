#pragma once

#include <QString>

#include <functional>

class MailMessage;
class SmtpClient;

// The sending of one letter in its steps: connecting, sending and disconnecting, with a status text
// for each step and the server's replies after it. The window reads its fields, runs a sending and
// shows what is reported.
class LetterSending
{
public:
    struct Report
    {
        // The status of the step that begins now.
        std::function<void(const QString &text)> status;
        // What the server answered in the step just done.
        std::function<void(const QString &reply)> reply;
        // The letter's data is out (or the sending gave up): the progress is complete.
        std::function<void()> dataDone;
    };

    // Status texts, in the order of the steps.
    static const QString initialising;
    static const QString connecting;
    static const QString sending;
    static const QString disconnecting;
    static const QString done;
    static const QString notSent;

    explicit LetterSending(SmtpClient *client);

    // Sends the letter that `prepare` builds, after the status "Инициализация". A letter that the
    // server did not take ends with the status "Не отправлено" and a line saying why, never with
    // "Готово". An error that ends a step is rethrown after the connection has been given up. An
    // encrypted connection adds a line saying how, before the server's reply to connecting.
    void send(const std::function<MailMessage()> &prepare, const Report &report);

private:
    SmtpClient *m_client;
};
