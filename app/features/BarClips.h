#pragma once
// The clipboard history as the bar's clipboard panel uses it: the search typed over the
// clips, the clips it lists, and the panel's pin and picture paste. The history implements
// it, so the bar reaches it through this alone.

#include <QByteArray>
#include <QString>

#include <vector>

#include <qcoro/qcorotask.h>

#include "model/Clip.h"

class BarClips {
  public:
    virtual const QString& clipSearch() const = 0;
    virtual void setClipSearch(QString value) = 0;
    // The clips the panel lists for the search.
    virtual std::vector<Clip> shownClips() = 0;
    // A picture clip pasted into the front application.
    virtual QCoro::Task<> pasteImage(QByteArray png) = 0;
    virtual void togglePin(const Clip& clip) = 0;

  protected:
    ~BarClips() = default;
};
