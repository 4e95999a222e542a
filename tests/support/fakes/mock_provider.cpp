/*
 * Every call of `complete` gives the same outcome, fixed by the constructor used.
 */
#include "tests/support/fakes/mock_provider.h"

namespace zelvo {

QCoro::Task<QString> MockProvider::complete(ModelRequest request, CommitCallback onRequestCommitted,
                                            std::stop_token stop)
{
    Q_UNUSED(request);
    Q_UNUSED(stop);
    // Comes before the throw, so a failing call has committed too.
    if (onRequestCommitted)
        onRequestCommitted();
    if (m_error)
        throw *m_error;
    co_return m_response;
}

} // namespace zelvo
