#pragma once

#include "providers/SpeechProvider.h"

#include <QJsonObject>
#include <QStringList>

// Turning a provider's model listing into the models worth offering, best first.
namespace velnora::ModelLists {

QStringList names(const QJsonObject& answer, SpeechProvider provider);
QStringList curate(const QStringList& list, SpeechProvider provider);
QStringList openAIModels(const QStringList& list);
QStringList geminiModels(const QStringList& list);
QStringList rankedGemini(QStringList list);
// The preferred names that occur, in their order, then the rest in descending natural order.
QStringList order(const QStringList& list, const QStringList& preferred);

} // namespace velnora::ModelLists
