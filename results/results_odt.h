#pragma once
// The results text as an OpenDocument text (.odt), written by Qt's own document writer: the
// same tables, captions and paragraphs as the other exports, and a marker line whose picture
// is kept becomes that picture, in PNG.

#include <QByteArray>
#include <QString>

#include "results/results_export.h"

namespace qora {

// The bytes of the .odt file; empty when Qt's writer failed.
QByteArray ResultsOdt(const QString& text, const ResultsPictures& pictures);

}  // namespace qora
