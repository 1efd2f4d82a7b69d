// A file system in memory behind the platform's file calls, that can lose its
// power: at a cut, every write not flushed is lost, kept or torn (a prefix of
// it kept), and every creation or removal in the folder not followed by the
// folder's flush is undone (the later ones first, as a file system journals
// them in order). A save runs on it with a cut before each call that changes
// something, and every state the disk can be left in is started again.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "layout/layout.h"
#include "platform/file.h"
#include "target/target.h"

namespace power_cut {

using Bytes = std::vector<uint8_t>;

// The power goes.
struct Cut {};

struct Inode {
    Bytes data;     // what a read sees
    Bytes durable;  // what the disk holds whatever happens
    struct Write {
        int64_t offset;
        Bytes bytes;
    };
    std::vector<Write> pending;  // written since the last flush, in order
    platform::FileTimes times;
};

// What is left on the disk after a cut: each name's bytes.
using Disk = std::map<std::string, Bytes>;

// The file system, and the calls over it that platform::calls takes.
struct Fs {
    std::map<int, Inode> inodes;
    std::map<std::string, int> names;          // the folder now
    std::map<std::string, int> durable_names;  // the folder on the disk
    struct DirChange {
        std::string name;
        int inode;  // -1: removed
    };
    std::vector<DirChange> pending_dir;
    std::map<platform::Handle, int> handles;
    int next_inode = 1;
    platform::Handle next_handle = 100;
    uint8_t next_random = 0;

    // Where the power goes: before the changing call of this number (from 0),
    // or never; changes counts them.
    std::optional<int> cut_before;
    int changes = 0;
    std::optional<Fs*> snapshot_into;  // where the state at the cut goes
    // Folder flushes that fail with EIO: by their number (from 1), or all.
    std::vector<int> failing_folder_flushes;
    bool every_folder_flush_fails = false;
    int folder_flushes = 0;

    static Fs from(const Disk& disk) {
        Fs fs;
        for (const auto& [name, bytes] : disk) {
            const int id = fs.next_inode++;
            fs.inodes[id] = {bytes, bytes, {}, {}};
            fs.names[name] = fs.durable_names[name] = id;
        }
        return fs;
    }

    // The disks a cut now can leave: every combination of the pending writes'
    // fates where there are few, else every prefix in order with the last one
    // torn, each one alone lost or torn, and random ones; times every prefix
    // of the folder's pending changes.
    std::vector<Disk> disks_after_cut(unsigned seed) const;
};

// The one file system the calls work on.
inline Fs* current = nullptr;

inline void changing() {
    Fs& fs = *current;
    if (fs.cut_before && fs.changes == *fs.cut_before) {
        if (fs.snapshot_into) **fs.snapshot_into = fs;
        throw Cut{};
    }
    ++fs.changes;
}

inline Inode* inode_of(platform::Handle h) {
    const auto it = current->handles.find(h);
    return it == current->handles.end() ? nullptr : &current->inodes[it->second];
}

inline platform::Handle open_handle(int id) {
    const platform::Handle h = current->next_handle++;
    current->handles[h] = id;
    return h;
}

inline platform::Calls calls() {
    platform::Calls c{};
    c.open_target = [](const char* path, platform::Access) {
        const auto it = current->names.find(path);
        if (it == current->names.end())
            return platform::OpenResult{platform::NO_HANDLE, platform::OpenFailure::NOT_FOUND,
                                        ENOENT};
        return platform::OpenResult{open_handle(it->second), platform::OpenFailure::NONE, 0};
    };
    c.file_info = [](platform::Handle h, platform::FileInfo& info) {
        info = {1, uint64_t(current->handles.at(h)), int64_t(inode_of(h)->data.size())};
        return platform::Error(0);
    };
    c.read_at = [](platform::Handle h, void* buf, size_t n, int64_t offset, size_t& got) {
        const Bytes& d = inode_of(h)->data;
        got = offset < int64_t(d.size()) ? std::min(n, d.size() - size_t(offset)) : 0;
        std::copy(d.begin() + offset, d.begin() + offset + long(got), static_cast<uint8_t*>(buf));
        return platform::Error(0);
    };
    c.write_at = [](platform::Handle h, const void* buf, size_t n, int64_t offset, size_t& put) {
        changing();
        Inode& f = *inode_of(h);
        const uint8_t* b = static_cast<const uint8_t*>(buf);
        if (f.data.size() < size_t(offset) + n) f.data.resize(size_t(offset) + n);
        std::copy(b, b + n, f.data.begin() + offset);
        f.pending.push_back({offset, Bytes(b, b + n)});
        put = n;
        return platform::Error(0);
    };
    c.make_room = [](platform::Handle, int64_t, int64_t) { return platform::Error(0); };
    c.try_lock = [](platform::Handle, platform::LockKind, platform::Error&) {
        return platform::LockResult::LOCKED;
    };
    c.flush = [](platform::Handle h) {
        changing();
        Inode& f = *inode_of(h);
        f.durable = f.data;
        f.pending.clear();
        return platform::Error(0);
    };
    c.get_times = [](platform::Handle h, platform::FileTimes& t) {
        t = inode_of(h)->times;
        return platform::Error(0);
    };
    c.put_times = [](platform::Handle h, const platform::FileTimes& t) {
        inode_of(h)->times = t;
        return platform::Error(0);
    };
    c.close = [](platform::Handle h) {
        current->handles.erase(h);
        return platform::Error(0);
    };
    c.create_new = [](const char* path, platform::Handle& h) {
        if (current->names.count(path)) return platform::Error(EEXIST);
        changing();
        const int id = current->next_inode++;
        current->inodes[id] = {};
        current->names[path] = id;
        current->pending_dir.push_back({path, id});
        h = open_handle(id);
        return platform::Error(0);
    };
    c.flush_folder = [](const char*) {
        changing();
        Fs& fs = *current;
        ++fs.folder_flushes;
        for (int n : fs.failing_folder_flushes)
            if (n == fs.folder_flushes) return platform::Error(EIO);
        if (fs.every_folder_flush_fails) return platform::Error(EIO);
        fs.durable_names = fs.names;
        fs.pending_dir.clear();
        return platform::Error(0);
    };
    c.open_journal = [](const char* path, platform::Access, platform::Handle, platform::Handle& h,
                        platform::JournalFacts& facts) {
        h = platform::NO_HANDLE;
        facts = {};
        const auto it = current->names.find(path);
        if (it == current->names.end()) return platform::Error(ENOENT);
        facts.kind = platform::PlaceKind::REGULAR;
        facts.info = {1, uint64_t(it->second), int64_t(current->inodes[it->second].data.size())};
        facts.links = 1;
        facts.owner_trusted = true;
        h = open_handle(it->second);
        return platform::Error(0);
    };
    c.remove = [](const char* path) {
        if (!current->names.count(path)) return platform::Error(ENOENT);
        changing();
        current->names.erase(path);
        current->pending_dir.push_back({path, -1});
        return platform::Error(0);
    };
    c.random_bytes = [](void* buf, size_t n) {
        for (size_t i = 0; i < n; ++i) static_cast<uint8_t*>(buf)[i] = current->next_random++;
        return platform::Error(0);
    };
    c.pause_ms = [](unsigned) {};
    return c;
}

// How a write not flushed ends at a cut.
enum class Fate : uint8_t { LOST, KEPT, TORN };

inline Bytes after_cut(const Inode& f, const std::vector<Fate>& fates) {
    Bytes d = f.durable;
    for (size_t i = 0; i < f.pending.size(); ++i) {
        const Inode::Write& w = f.pending[i];
        const size_t n = fates[i] == Fate::LOST   ? 0
                         : fates[i] == Fate::KEPT ? w.bytes.size()
                                                  : w.bytes.size() / 2;
        if (n == 0) continue;
        if (d.size() < size_t(w.offset) + n) d.resize(size_t(w.offset) + n);
        std::copy(w.bytes.begin(), w.bytes.begin() + long(n), d.begin() + w.offset);
    }
    return d;
}

// Fates for n writes: all of them where there are few, else a spread.
inline std::vector<std::vector<Fate>> fates_for(size_t n, unsigned seed) {
    std::vector<std::vector<Fate>> all;
    if (n <= 5) {
        size_t count = 1;
        for (size_t i = 0; i < n; ++i) count *= 3;
        for (size_t k = 0; k < count; ++k) {
            std::vector<Fate> f(n);
            for (size_t i = 0, v = k; i < n; ++i, v /= 3) f[i] = Fate(v % 3);
            all.push_back(f);
        }
        return all;
    }
    for (size_t kept = 0; kept <= n; ++kept) {
        std::vector<Fate> f(n, Fate::LOST);
        for (size_t i = 0; i < kept; ++i) f[i] = Fate::KEPT;
        all.push_back(f);
        if (kept < n) {
            f[kept] = Fate::TORN;
            all.push_back(f);
        }
    }
    for (size_t i = 0; i < n; ++i)
        for (Fate alone : {Fate::LOST, Fate::TORN}) {
            std::vector<Fate> f(n, Fate::KEPT);
            f[i] = alone;
            all.push_back(f);
        }
    std::mt19937 random(seed);
    for (int k = 0; k < 64; ++k) {
        std::vector<Fate> f(n);
        for (Fate& x : f) x = Fate(random() % 3);
        all.push_back(f);
    }
    return all;
}

inline std::vector<Disk> Fs::disks_after_cut(unsigned seed) const {
    // Each inode's possible contents, then the folder's possible names.
    std::map<int, std::vector<Bytes>> contents;
    for (const auto& [id, f] : inodes)
        for (const std::vector<Fate>& fates : fates_for(f.pending.size(), seed + unsigned(id)))
            contents[id].push_back(after_cut(f, fates));
    std::vector<std::map<std::string, int>> folders;
    for (size_t kept = 0; kept <= pending_dir.size(); ++kept) {
        std::map<std::string, int> names_now = durable_names;
        for (size_t i = 0; i < kept; ++i) {
            if (pending_dir[i].inode < 0)
                names_now.erase(pending_dir[i].name);
            else
                names_now[pending_dir[i].name] = pending_dir[i].inode;
        }
        folders.push_back(names_now);
    }
    // Every folder with every content of the files it names, one file's
    // contents varied at a time against the others' each in turn.
    std::vector<Disk> disks;
    for (const auto& folder : folders) {
        std::vector<int> ids;
        for (const auto& [name, id] : folder) ids.push_back(id);
        if (ids.empty()) {
            disks.push_back({});
            continue;
        }
        // All pairs of contents of the (at most two) files.
        std::vector<size_t> at(ids.size(), 0);
        for (;;) {
            Disk d;
            size_t k = 0;
            for (const auto& [name, id] : folder) d[name] = contents.at(id)[at[k++]];
            disks.push_back(d);
            size_t i = 0;
            for (; i < ids.size(); ++i) {
                if (++at[i] < contents.at(ids[i]).size()) break;
                at[i] = 0;
            }
            if (i == ids.size()) break;
        }
    }
    return disks;
}

// What a save told its user.
enum class Told { SAVED, NOTHING_CHANGED, OTHER };

// The failing folder flushes of a run.
struct Variant {
    const char* what;
    std::vector<int> failing_folder_flushes;  // by number, from 1
    bool every_folder_flush_fails = false;
};

inline Bytes settings_of(const Bytes& file) {
    Bytes b;
    for (const layout::Place& p : layout::places)
        for (size_t i = 0; i < p.width; ++i)
            b.push_back(p.offset + i < file.size() ? file[p.offset + i] : 0);
    return b;
}

struct Tally {
    int cuts = 0, disks = 0, old_after = 0, new_after = 0;
};

// The next start on a disk: recovery, then bvq.exe's settings. Whatever the
// cut left, the start settles it: nothing of the journal stays.
inline Bytes start_on(const Disk& disk) {
    Fs fs = Fs::from(disk);
    current = &fs;
    const target::RecoveryResult r = target::recover_target();
    EXPECT_TRUE(r.status == target::RecoveryStatus::NONE ||
                r.status == target::RecoveryStatus::UNDONE ||
                r.status == target::RecoveryStatus::TORN ||
                r.status == target::RecoveryStatus::FINISHED)
        << target::recovery_note(r);
    EXPECT_EQ(fs.names.count(target::TARGET_JOURNAL_NAME), 0u) << "a journal left";
    const Bytes now = settings_of(fs.inodes[fs.names.at(layout::TARGET_FILE_NAME)].data);
    current = nullptr;
    return now;
}

// Runs save on initial with no cut, then with a cut before each change it
// makes, and starts again on every disk each cut can leave: all old or all
// new, never old after a save that told its user it saved, never new after one
// that told nothing changed. save returns what it told, and throws Cut through.
// start is the next start on a disk, and what it finds (start_on, or one of
// its own for bvq.exe inside an image).
template <typename Save, typename Start = Bytes (*)(const Disk&)>
void every_cut(const Disk& initial, const Bytes& old_settings, const Bytes& new_settings,
               const Variant& variant, Save save, Tally& tally, Start start = start_on) {
    for (int cut = 0;; ++cut) {
        Fs fs = Fs::from(initial);
        fs.failing_folder_flushes = variant.failing_folder_flushes;
        fs.every_folder_flush_fails = variant.every_folder_flush_fails;
        fs.cut_before = cut;
        Fs at_cut;
        fs.snapshot_into = &at_cut;
        current = &fs;
        std::optional<Told> told;
        try {
            told = save();
        } catch (const Cut&) {
        }
        current = nullptr;
        const Fs& state = told ? fs : at_cut;
        SCOPED_TRACE(std::string(variant.what) + ": " +
                     (told ? "cut after the save, which told " +
                                 std::string(*told == Told::SAVED             ? "saved"
                                             : *told == Told::NOTHING_CHANGED ? "nothing changed"
                                                                              : "something else")
                           : "cut before change " + std::to_string(cut)));
        ++tally.cuts;
        for (const Disk& disk : state.disks_after_cut(unsigned(cut))) {
            ++tally.disks;
            const Bytes now = start(disk);
            const bool is_old = now == old_settings, is_new = now == new_settings;
            EXPECT_TRUE(is_old || is_new) << "a mix of old and new settings";
            if (told == Told::SAVED) {
                EXPECT_TRUE(is_new) << "a save that said it saved, undone";
            }
            if (told == Told::NOTHING_CHANGED) {
                EXPECT_TRUE(is_old) << "said nothing changed";
            }
            tally.old_after += is_old;
            tally.new_after += is_new && !is_old;
            if (testing::Test::HasFailure()) return;
        }
        if (told) return;
    }
}

}  // namespace power_cut
