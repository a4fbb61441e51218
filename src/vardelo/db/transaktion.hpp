#pragma once
// The guard around every writing operation of the data store (internal to the db unit).
//
// The constructor begins an IMMEDIATE transaction: it takes the file's write lock at once
// (waiting for another process up to the busy timeout), so a writer never fails half-way while
// upgrading a read lock.  commit() ends it; the destructor rolls back whatever was not
// committed, whether an exception is unwinding or a return forgot the commit.  The rollback
// is skipped when SQLite has already ended the transaction itself (after some I/O errors), and
// its own failure is swallowed because a destructor must not throw; SQLite then rolls back the
// journal at the next access.
//
// Nesting is a programming error: beginning a transaction while one is open throws
// std::logic_error, so no transaction can stay open between two operations unnoticed.  The one
// exception is said aloud: an operation that runs inside a recorded undo step (SchrittAufnahme)
// joins the step's transaction (`beitreten`); its commit then does nothing and the step commits
// or rolls back the whole command.

#include <SQLiteCpp/Database.h>

namespace vardelo {

class Transaktion {
public:
    explicit Transaktion(SQLite::Database& db, bool beitreten = false);
    ~Transaktion();
    Transaktion(const Transaktion&) = delete;
    Transaktion& operator=(const Transaktion&) = delete;

    // Commits.  Throws SQLite::Exception when the commit fails (the destructor then rolls back).
    void commit();

private:
    SQLite::Database& db_;
    bool offen_ = true;
    bool beigetreten_ = false;
};

} // namespace vardelo
