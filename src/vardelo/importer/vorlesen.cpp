#include "vardelo/importer/vorlesen.hpp"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vardelo {

namespace {

// Rows travel in batches, so that the threads meet once per batch, not once per row.  At most
// VORRAT batches wait: the reader runs ahead by a bounded number of rows, which bounds both the
// memory they take and how far it reads into a sheet the target has already stopped.
constexpr std::size_t STAPEL = 256;
constexpr std::size_t VORRAT = 4;

struct Ereignis {
    enum class Art { Beginn, Zeile, Ende };
    Art art;
    std::string name;  // Beginn: the sheet's name
    Zeile zellen;      // Zeile: the row
};

using Stapel = std::vector<Ereignis>;

// Thrown in the reader's thread once the other side has failed, to unwind the reader.
struct Abgebrochen {};

// The hand-over between the two threads.
class Uebergabe {
public:
    // Reader's side: waits while VORRAT batches are waiting.  Throws Abgebrochen.
    void einreichen(Stapel&& stapel)
    {
        std::unique_lock sperre(mutex_);
        nicht_voll_.wait(sperre, [this] { return schlange_.size() < VORRAT || abgebrochen(); });
        if (abgebrochen())
            throw Abgebrochen{};
        schlange_.push_back(std::move(stapel));
        nicht_leer_.notify_one();
    }

    // Reader's side: nothing more comes; fehler is what ended the reader, if anything.
    void fertig(std::exception_ptr fehler)
    {
        const std::lock_guard sperre(mutex_);
        fertig_ = true;
        fehler_ = std::move(fehler);
        nicht_leer_.notify_one();
    }

    // Target's side: the next batch, or false when the reader is done and all is taken.
    bool holen(Stapel& stapel)
    {
        std::unique_lock sperre(mutex_);
        nicht_leer_.wait(sperre, [this] { return !schlange_.empty() || fertig_; });
        if (schlange_.empty())
            return false;
        stapel = std::move(schlange_.front());
        schlange_.pop_front();
        nicht_voll_.notify_one();
        return true;
    }

    // Target's side: the target has failed; the reader stops at its next row.
    void abbrechen()
    {
        const std::lock_guard sperre(mutex_);
        abgebrochen_.store(true);
        nicht_voll_.notify_one();
    }

    bool abgebrochen() const { return abgebrochen_.load(std::memory_order_relaxed); }

    std::exception_ptr fehler()
    {
        const std::lock_guard sperre(mutex_);
        return fehler_;
    }

    // The number (from 1) of the last sheet whose rest the target does not want.
    std::atomic<std::size_t> gestoppt{0};

private:
    std::mutex mutex_;
    std::condition_variable nicht_voll_;
    std::condition_variable nicht_leer_;
    std::deque<Stapel> schlange_;
    bool fertig_ = false;
    std::atomic<bool> abgebrochen_{false};
    std::exception_ptr fehler_;
};

// The target the reader sees in its thread.
class Vorleser : public ZeilenZiel {
public:
    explicit Vorleser(Uebergabe& uebergabe) : uebergabe_(uebergabe) { stapel_.reserve(STAPEL); }

    void blatt_beginn(const std::string& name) override
    {
        ++blatt_;
        stapel_.push_back(Ereignis{Ereignis::Art::Beginn, name, {}});
    }

    bool zeile(Zeile& zellen) override
    {
        if (uebergabe_.abgebrochen())
            throw Abgebrochen{};
        if (uebergabe_.gestoppt.load(std::memory_order_relaxed) >= blatt_)
            return false;
        stapel_.push_back(Ereignis{Ereignis::Art::Zeile, {}, std::move(zellen)});
        if (stapel_.size() >= STAPEL)
            abschicken();
        return true;
    }

    void blatt_ende() override { stapel_.push_back(Ereignis{Ereignis::Art::Ende, {}, {}}); }

    void abschicken()
    {
        if (stapel_.empty())
            return;
        uebergabe_.einreichen(std::move(stapel_));
        stapel_ = Stapel();
        stapel_.reserve(STAPEL);
    }

private:
    Uebergabe& uebergabe_;
    Stapel stapel_;
    std::size_t blatt_ = 0;  // number of the current sheet, from 1
};

void im_faden(const std::function<void(ZeilenZiel&)>& leser, Uebergabe& uebergabe)
{
    Vorleser vorleser(uebergabe);
    std::exception_ptr fehler;
    try {
        leser(vorleser);
    } catch (const Abgebrochen&) {
        uebergabe.fertig(nullptr);
        return;
    } catch (...) {
        fehler = std::current_exception();
    }
    // What was read before a failure still reaches the target first, as without the thread.
    try {
        vorleser.abschicken();
    } catch (const Abgebrochen&) {
    } catch (...) {
        if (!fehler)
            fehler = std::current_exception();
    }
    uebergabe.fertig(std::move(fehler));
}

} // namespace

void vorlesen(const std::function<void(ZeilenZiel&)>& leser, ZeilenZiel& ziel)
{
    Uebergabe uebergabe;
    std::thread faden;
    try {
        faden = std::thread([&leser, &uebergabe] { im_faden(leser, uebergabe); });
    } catch (const std::system_error&) {
        leser(ziel);  // no thread to be had: read in this one
        return;
    }

    try {
        std::size_t blatt = 0;
        bool gestoppt = false;  // the target stopped the current sheet
        Stapel stapel;
        while (uebergabe.holen(stapel)) {
            for (Ereignis& e : stapel) {
                switch (e.art) {
                case Ereignis::Art::Beginn:
                    ++blatt;
                    gestoppt = false;
                    ziel.blatt_beginn(e.name);
                    break;
                case Ereignis::Art::Zeile:
                    // Rows the reader delivered before it learnt of the stop are dropped.
                    if (!gestoppt && !ziel.zeile(e.zellen)) {
                        gestoppt = true;
                        uebergabe.gestoppt.store(blatt, std::memory_order_relaxed);
                    }
                    break;
                case Ereignis::Art::Ende:
                    ziel.blatt_ende();
                    break;
                }
            }
        }
    } catch (...) {
        uebergabe.abbrechen();
        faden.join();
        throw;
    }
    faden.join();
    if (std::exception_ptr fehler = uebergabe.fehler())
        std::rethrow_exception(fehler);
}

} // namespace vardelo
