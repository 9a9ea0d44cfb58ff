// Recording a global shortcut from the settings window.
#include "model/BriselModel.h"

void BriselModel::startRecordingShortcut(bool capture) {
    setRecordingCapture(capture);
    // The hot keys follow: off while recording.
    setRecordingShortcut(true);
}

void BriselModel::stopRecordingShortcut() {
    // The recorder may be the key filter whose press ends the recording: it goes later.
    if (recorder) recorder.release()->deleteLater();
    setRecordingShortcut(false);
}

void BriselModel::recordShortcutKey(bool escape, const std::optional<Shortcut>& combination) {
    if (!recordingShortcut_) return;
    if (escape) {
        stopRecordingShortcut();
        return;
    }
    if (!combination) return;
    stopRecordingShortcut();
    // The setters store the shortcut; the hot keys follow the change.
    if (recordingCapture_)
        setCaptureShortcut(*combination);
    else
        setShortcut(*combination);
}
