#include "ondevice/ModelVerifier.h"

#include "ondevice/whisper/Model.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

namespace velnora {
namespace {

class EngineVerifier final : public ModelVerifier {
public:
    void verify(LocalModelVariant, const QString& folder, Done done) override
    {
        // A context object on the caller's thread carries the answer back there.
        auto* context = new QObject;
        QThreadPool::globalInstance()->start([folder, context, done = std::move(done)]() mutable {
            std::optional<QString> error;
            {
                const auto model = whisper::Model::load(folder);
                if (!model)
                    error = model.error().message;
            }
            QMetaObject::invokeMethod(context, [context, error, done = std::move(done)] {
                context->deleteLater();
                done(error);
            }, Qt::QueuedConnection);
        });
    }
};

} // namespace

std::shared_ptr<ModelVerifier> ModelVerifier::engine() { return std::make_shared<EngineVerifier>(); }

} // namespace velnora
