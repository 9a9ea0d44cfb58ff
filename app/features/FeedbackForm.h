#pragma once
// The feedback form's state, one for the whole run (the model owns it), so a half-written
// report survives leaving the page or closing the settings window. The page binds its
// controls to these fields, redraws on changed(), and calls submit() from its send button
// and Ctrl+Return; nothing of it is saved.

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/FeedbackReport.h"

class FeedbackForm : public QObject {
    Q_OBJECT
  public:
    // Where reports go: the feedback settings, read again at each submission.
    struct Address {
        QString baseURL;
        QString appId;
    };
    explicit FeedbackForm(std::function<Address()> address, QObject* parent = nullptr);

    FeedbackReport::Kind kind() const { return report_.kind; }
    const QString& finding() const { return report_.finding; }
    const QString& desired() const { return report_.desired; }
    const QString& email() const { return report_.email; }
    bool includeDetails() const { return report_.includeDetails; }
    bool sending() const { return sending_; }
    bool sent() const { return sent_; }
    const std::optional<QString>& error() const { return error_; }

    void setKind(FeedbackReport::Kind kind);
    void setFinding(const QString& text);
    void setDesired(const QString& text);
    void setEmail(const QString& text);
    void setIncludeDetails(bool on);

    // The send button is enabled, and Ctrl+Return sends, only while this holds.
    bool ready() const { return !sending_ && FeedbackReport::ready(report_); }
    // Why no report can be sent at all (a feedback setting missing or unusable), for the
    // page to show before anyone types; none when the settings are usable.
    std::optional<QString> setupProblem() const;
    // The details the checkbox lists and the report carries, read once.
    const QString& details() const { return details_; }
    QString includeLabel() const;

    // Sends the form when ready(); the outcome lands in sent or error, even after the page
    // has gone.
    QCoro::Task<> submit();
    // Clears both texts and leaves the thanks state; type, e-mail and the checkbox stay.
    void sendAnother();

    // How long a request may take and how much of a reply is read.
    Https::Limits limits = FeedbackReport::limits();

  Q_SIGNALS:
    void changed();

  private:
    template <class T> void assign(T& slot, T value);

    std::function<Address()> address_;
    QNetworkAccessManager network_;
    FeedbackReport::Report report_;
    bool sending_ = false;
    bool sent_ = false;
    std::optional<QString> error_;
    QString details_;
};
