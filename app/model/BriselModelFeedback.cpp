// The feedback form's state, kept by the model for the whole run.
#include "model/BriselModel.h"

#include "features/FeedbackForm.h"

FeedbackForm& BriselModel::feedbackForm() {
    if (!feedbackForm_) feedbackForm_ = new FeedbackForm(*this, this);
    return *feedbackForm_;
}
