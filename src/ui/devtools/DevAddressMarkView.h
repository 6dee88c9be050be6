#pragma once

#include "ui/devtools/AddressOverridePresenter.h"
#include "ui/kit/EnvironmentWidget.h"

class QLabel;

namespace tolvane {

class ActivityIndicator;

// The mark beside an override address: a small spinner while it is looked up, the orange warning
// with the failure as hover help, or the green check; nothing otherwise (its room stays reserved).
class DevAddressMarkView : public EnvironmentWidget {
    Q_OBJECT
public:
    explicit DevAddressMarkView(QWidget *parent = nullptr);

    void setModel(const DevAddressMarkModel &model);
    const DevAddressMarkModel &model() const { return m_model; }

    ActivityIndicator *spinner() const { return m_spinner; }
    QLabel *symbol() const { return m_symbol; }

protected:
    void environmentChanged() override;

private:
    void apply(const DevAddressMarkModel &model);

    DevAddressMarkModel m_model;
    ActivityIndicator *m_spinner = nullptr;
    QLabel *m_symbol = nullptr;
};

} // namespace tolvane
