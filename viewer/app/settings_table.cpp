#include "viewer/app/settings_table.h"

#include <functional>
#include <utility>
#include <vector>

#include "viewer/app/options.h"

namespace brevant {
namespace {

struct HeldWrite {
    const char16_t* name;
    std::function<void(TOptions&)> write;
};

struct HeldWrites {
    bool holding = false;
    std::vector<HeldWrite> writes;
};

HeldWrites& heldWrites() {
    static HeldWrites held;
    return held;
}

// Writes what is held, in its order; the hold itself goes on. A write that
// fails leaves the ones after it held.
void writeHeld() {
    std::vector<HeldWrite>& writes = heldWrites().writes;
    while (!writes.empty()) {
        const HeldWrite held = std::move(writes.front());
        writes.erase(writes.begin());
        TOptions options;
        held.write(options);
    }
}

// Value names are compared as the store compares them, without case.
void beforeRead(const char16_t* name) {
    const QString read = QString::fromUtf16(name);
    for (const HeldWrite& held : heldWrites().writes) {
        if (read.compare(QString::fromUtf16(held.name), Qt::CaseInsensitive) == 0) {
            writeHeld();
            return;
        }
    }
}

void write(const char16_t* name, std::function<void(TOptions&)> write) {
    if (heldWrites().holding) {
        heldWrites().writes.push_back({name, std::move(write)});
        return;
    }
    // Writes left held by a failed release go first.
    writeHeld();
    TOptions options;
    write(options);
}

}  // namespace

QString readSetting(const StringSetting& setting) {
    beforeRead(setting.name);
    return TOptions().ReadString(QString::fromUtf16(setting.name), QString::fromUtf16(setting.def));
}

int readSetting(const IntegerSetting& setting) {
    beforeRead(setting.name);
    return TOptions().ReadInteger(QString::fromUtf16(setting.name), setting.def);
}

bool readSetting(const BoolSetting& setting) {
    beforeRead(setting.name);
    return TOptions().ReadBool(QString::fromUtf16(setting.name), setting.def);
}

void writeSetting(const StringSetting& setting, const QString& value) {
    write(setting.name, [name = setting.name, value](TOptions& options) {
        options.WriteString(QString::fromUtf16(name), value);
    });
}

void writeSetting(const IntegerSetting& setting, int value) {
    write(setting.name, [name = setting.name, value](TOptions& options) {
        options.WriteInteger(QString::fromUtf16(name), value);
    });
}

void writeSetting(const WriteOnlyIntegerSetting& setting, int value) {
    write(setting.name, [name = setting.name, value](TOptions& options) {
        options.WriteInteger(QString::fromUtf16(name), value);
    });
}

void writeSetting(const BoolSetting& setting, bool value) {
    write(setting.name, [name = setting.name, value](TOptions& options) {
        options.WriteBool(QString::fromUtf16(name), value);
    });
}

void holdSettingWrites() {
    heldWrites().holding = true;
}

void releaseSettingWrites() {
    heldWrites().holding = false;
    writeHeld();
}

std::array<std::uint8_t, WindowPlacement::kSize> WindowPlacement::toBytes() const {
    const std::int32_t fields[] = {kSize, flags, showState, minX,  minY,  maxX,
                                   maxY,  left,  top,       right, bottom};
    std::array<std::uint8_t, kSize> bytes{};
    for (int i = 0; i < 11; ++i) {
        auto v = std::uint32_t(fields[i]);
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = std::uint8_t(v >> (8 * b));
    }
    return bytes;
}

std::optional<WindowPlacement> readMainForm() {
    beforeRead(settings::kMainForm);
    std::array<std::uint8_t, WindowPlacement::kSize> bytes{};
    if (TOptions().ReadBinary(QString::fromUtf16(settings::kMainForm), bytes) !=
        WindowPlacement::kSize)
        return std::nullopt;
    std::int32_t fields[11];
    for (int i = 0; i < 11; ++i) {
        std::uint32_t v = 0;
        for (int b = 0; b < 4; ++b)
            v |= std::uint32_t(bytes[i * 4 + b]) << (8 * b);
        fields[i] = std::int32_t(v);
    }
    WindowPlacement p;
    p.flags = fields[1];
    p.showState = fields[2];
    p.minX = fields[3];
    p.minY = fields[4];
    p.maxX = fields[5];
    p.maxY = fields[6];
    p.left = fields[7];
    p.top = fields[8];
    p.right = fields[9];
    p.bottom = fields[10];
    return p;
}

void writeMainForm(const WindowPlacement& placement) {
    write(settings::kMainForm, [bytes = placement.toBytes()](TOptions& options) {
        options.WriteBinary(QString::fromUtf16(settings::kMainForm), bytes);
    });
}

}  // namespace brevant
