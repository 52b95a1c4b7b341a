/*
 * Gives each connection a process-wide number and runs statements through Qt. prepared() keeps one
 * query per SQL text for reuse, while run() prepares a fresh query each time; both bind values by
 * position. Any prepare or exec failure is thrown as EDatabaseError with the backend's message.
 */
#include "EngineBackend.h"

#include "EDatabaseError.h"

#include <QSqlDriver>
#include <QSqlError>
#include <atomic>

TEngineBackend::TEngineBackend()
{
    static std::atomic<quint64> instances{0};
    // Pre-increment makes the first connection 1, so 0 never names one.
    m_instance = ++instances;
}

QVariant TEngineBackend::handle() const
{
    const QSqlDatabase db = database();
    return db.driver() ? db.driver()->handle() : QVariant();
}

QSqlQuery &TEngineBackend::prepared(const QString &sql)
{
    auto it = m_prepared.find(sql);
    if (it == m_prepared.end()) {
        auto q = std::make_shared<QSqlQuery>(database());
        q->setForwardOnly(forwardOnlyQueries());
        if (!q->prepare(sql))
            throw EDatabaseError(errorMessage(q->lastError(), sql));
        it = m_prepared.insert(sql, q);
    }
    // The reference stays valid while the query is kept, until clearPrepared().
    return **it;
}

void TEngineBackend::exec(QSqlQuery &q, const QVariantList &params)
{
    for (qsizetype i = 0; i < params.size(); ++i)
        q.bindValue(int(i), params.at(i));
    if (!q.exec()) {
        // The message is taken before finish() releases the query.
        const QString message = errorMessage(q.lastError(), q.lastQuery());
        q.finish();
        throw EDatabaseError(message);
    }
}

QSqlQuery TEngineBackend::run(const QString &sql, const QVariantList &params)
{
    QSqlQuery q(database());
    q.setForwardOnly(forwardOnlyQueries());
    if (!q.prepare(sql))
        throw EDatabaseError(errorMessage(q.lastError(), sql));
    exec(q, params);
    return q;
}
