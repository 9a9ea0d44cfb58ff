/*
 * Holds what the user enters in a feedback report and sends it, with every change of state going
 * through assign(), which emits changed(). submit() checks the address, builds the body, waits for
 * the answer and leaves either the sent flag or an error.
 */
#include "features/FeedbackForm.h"

#include <QPointer>

FeedbackForm::FeedbackForm(std::function<Address()> address, QObject* parent)
    : QObject(parent), address_(std::move(address)),
      details_(FeedbackReport::SystemDetails::current().text()) {}

// Setting an equal value emits nothing, so a view that writes its text back on changed() does not
// loop. Both arguments must have the same type, hence the explicit optionals in submit().
template <class T> void FeedbackForm::assign(T& slot, T value) {
    if (slot == value) return;
    slot = std::move(value);
    Q_EMIT changed();
}

void FeedbackForm::setKind(FeedbackReport::Kind kind) {
    assign(report_.kind, kind);
}
void FeedbackForm::setFinding(const QString& text) {
    assign(report_.finding, text);
}
void FeedbackForm::setDesired(const QString& text) {
    assign(report_.desired, text);
}
void FeedbackForm::setEmail(const QString& text) {
    assign(report_.email, text);
}
void FeedbackForm::setIncludeDetails(bool on) {
    assign(report_.includeDetails, on);
}

std::optional<QString> FeedbackForm::setupProblem() const {
    const Address address = address_();
    const auto target = FeedbackReport::endpoint(address.baseURL, address.appId);
    if (target) return std::nullopt;
    return target.error();
}

QString FeedbackForm::includeLabel() const {
    return FeedbackReport::includeLabel(QStringLiteral("Brisel"), FeedbackReport::appVersion(), details_);
}

QCoro::Task<> FeedbackForm::submit() {
    if (!ready()) co_return;
    // The form may be destroyed during the send; no member is touched after the wait until this is
    // checked.
    const QPointer<FeedbackForm> self(this);
    assign(sending_, true);
    assign(error_, std::optional<QString>());
    const Address address = address_();
    const auto target = FeedbackReport::endpoint(address.baseURL, address.appId);
    if (!target) {
        assign(error_, std::optional<QString>(target.error()));
        assign(sending_, false);
        co_return;
    }
    // Built before the wait, so edits made during the send do not reach this report.
    const QByteArray body =
        FeedbackReport::body(address.appId, report_, FeedbackReport::appVersion(), details_);
    const Outcome sent = co_await FeedbackReport::send(network_, *target, body, limits);
    if (!self) co_return;
    if (sent)
        assign(sent_, true);
    else
        assign(error_, failureOf(sent));
    assign(sending_, false);
}

// The kind, the email and the details choice are kept for the next report.
void FeedbackForm::sendAnother() {
    assign(report_.finding, QString());
    assign(report_.desired, QString());
    assign(sent_, false);
}
