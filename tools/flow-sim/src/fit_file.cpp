#include "fit_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace flow_sim {

namespace {

constexpr std::array<std::uint16_t, 16> crc_table{0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00,
                                                  0x2800, 0xE401, 0xA001, 0x6C00, 0x7800, 0xB401,
                                                  0x5000, 0x9C01, 0x8801, 0x4400};

constexpr std::uint32_t year_2025_unix = 1735689600;

constexpr std::uint8_t base_enum = 0x00, base_sint8 = 0x01, base_uint8 = 0x02, base_string = 0x07,
                       base_uint16 = 0x84, base_sint32 = 0x85, base_uint32 = 0x86,
                       base_uint32z = 0x8C;

constexpr std::size_t header_size = 14;
constexpr std::size_t file_id_def_size = 1 + 5 + 3 * 6;
constexpr std::size_t file_id_data_fixed = 1 + 1 + 2 + 2 + 4 + 4;
constexpr std::size_t record_def_size = 1 + 5 + 3 * 5;
constexpr std::size_t record_size = 1 + 4 + 1 + 1 + 4 + 2;
constexpr std::size_t fixed_size =
    header_size + file_id_def_size + file_id_data_fixed + record_def_size + 2;
static_assert(fixed_size + 1 + record_size == min_fit_size);
// The recorded shape: timestamp, position_lat, position_long, altitude, heart_rate, cadence,
// distance, speed, power, temperature, enhanced_speed, enhanced_altitude (the watch's copies of
// speed and altitude in 32 bits).
constexpr std::size_t recorded_def_size = 1 + 5 + 3 * 12;
constexpr std::size_t recorded_size = 1 + 4 + 4 + 4 + 2 + 1 + 1 + 4 + 2 + 2 + 1 + 4 + 4;
constexpr std::size_t recorded_fixed_size = fixed_size - record_def_size + recorded_def_size;

std::size_t one_record(FitShape shape) { return shape == FitShape::recorded ? recorded_size : record_size; }
// Without the record definition: what every file has before and after its records.
std::size_t fixed_of(FitShape shape) { return shape == FitShape::recorded ? recorded_fixed_size : fixed_size; }

void put8(std::string& out, std::uint32_t v) { out += static_cast<char>(v & 0xFF); }
void put16(std::string& out, std::uint32_t v) {
  put8(out, v);
  put8(out, v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v);
  put16(out, v >> 16);
}

void definition(std::string& out, std::uint8_t local, std::uint16_t global,
                std::initializer_list<std::array<std::uint8_t, 3>> fields) {
  put8(out, 0x40 | local);
  put8(out, 0);  // reserved
  put8(out, 0);  // little-endian
  put16(out, global);
  put8(out, static_cast<std::uint32_t>(fields.size()));
  for (const auto& f : fields)
    for (auto b : f) put8(out, b);
}

// Record messages as a watch writes them on a run outdoors, one a second: a route that bends
// slowly with a GPS error that wanders within three metres, altitude on gentle hills, a heart rate drifting up
// over the run with a beat of noise, cadence and speed varying step by step, the distance
// summed from the speed, the temperature changing every few minutes.
void add_recorded(std::string& data, std::mt19937_64& rng, std::uint32_t start, std::size_t records) {
  definition(data, 1, 20,
             {{253, 4, base_uint32},
              {0, 4, base_sint32},
              {1, 4, base_sint32},
              {2, 2, base_uint16},
              {3, 1, base_uint8},
              {4, 1, base_uint8},
              {5, 4, base_uint32},
              {6, 2, base_uint16},
              {7, 2, base_uint16},
              {13, 1, base_sint8},
              {73, 4, base_uint32},
              {78, 4, base_uint32}});
  std::normal_distribution<double> noise(0.0, 1.0);
  // Semicircles: 2^31 per 180 degrees, about 0.93 cm each at the equator's north-south.
  constexpr double semicircles_per_metre = 2147483648.0 / 180.0 / 111320.0;
  double lat = (60.17 + (rng() % 1000) / 10000.0) * 2147483648.0 / 180.0;
  double lon = (24.94 + (rng() % 1000) / 10000.0) * 2147483648.0 / 180.0;
  double heading = (rng() % 360) * 3.14159265358979 / 180.0;
  double altitude = 20.0 + rng() % 80;  // metres
  double hills = 0.0;
  double heart = 95.0 + rng() % 20, heart_drift = 0.0;
  double speed = 2.6 + (rng() % 60) / 100.0;  // m/s
  double distance = 0.0;                       // m
  double temperature = 8.0 + rng() % 15;
  double gps_lat = 0.0, gps_lon = 0.0;  // the receiver's error, wandering slowly
  for (std::size_t i = 0; i < records; ++i) {
    heading += noise(rng) * 0.05;
    speed = std::clamp(speed + noise(rng) * 0.03, 1.8, 4.8);
    gps_lat = std::clamp(gps_lat + noise(rng) * 8.0, -300.0, 300.0);
    gps_lon = std::clamp(gps_lon + noise(rng) * 8.0, -300.0, 300.0);
    distance += speed;
    lat += std::cos(heading) * speed * semicircles_per_metre;
    lon += std::sin(heading) * speed * semicircles_per_metre * 2.0;  // a degree of longitude is half as long up north
    hills += noise(rng) * 0.02;
    altitude = std::clamp(altitude + std::sin(hills) * 0.3, 0.0, 400.0);
    heart_drift = std::clamp(heart_drift + noise(rng) * 0.3, -8.0, 8.0);
    heart = std::clamp(heart + 0.004 + heart_drift * 0.01, 90.0, 185.0);
    if (rng() % 240 == 0) temperature += (rng() % 2 ? 1 : -1);
    put8(data, 0x01);
    put32(data, start + static_cast<std::uint32_t>(i));
    put32(data, static_cast<std::uint32_t>(static_cast<std::int32_t>(lat + gps_lat)));
    put32(data, static_cast<std::uint32_t>(static_cast<std::int32_t>(lon + gps_lon)));
    put16(data, static_cast<std::uint32_t>((altitude + 500.0) * 5.0));  // scale 5, offset 500 m
    put8(data, static_cast<std::uint32_t>(std::lround(heart + noise(rng) * 0.3)));
    put8(data, static_cast<std::uint32_t>(std::lround(85.0 + speed * 2.0 + noise(rng) * 0.5)));
    put32(data, static_cast<std::uint32_t>(distance * 100.0));
    const auto speed_mm = static_cast<std::uint32_t>(std::lround(speed * 100.0) * 10);
    const auto altitude_5 = static_cast<std::uint32_t>((altitude + 500.0) * 5.0);
    put16(data, speed_mm);
    put16(data, static_cast<std::uint32_t>(std::lround(speed * 90.0 + noise(rng) * 12.0)));  // W
    put8(data, static_cast<std::uint32_t>(static_cast<std::int32_t>(temperature)));
    put32(data, speed_mm);
    put32(data, altitude_5);
  }
}

}  // namespace

std::uint16_t fit_crc16(std::string_view bytes, std::uint16_t crc) {
  for (unsigned char byte : bytes) {
    std::uint16_t tmp = crc_table[crc & 0xF];
    crc = (crc >> 4) & 0x0FFF;
    crc = crc ^ tmp ^ crc_table[byte & 0xF];
    tmp = crc_table[crc & 0xF];
    crc = (crc >> 4) & 0x0FFF;
    crc = crc ^ tmp ^ crc_table[(byte >> 4) & 0xF];
  }
  return crc;
}

FitIdentity fit_identity(std::uint64_t exercise_id, std::uint64_t seed) {
  // A day per seed (within about three years), two hours per exercise id (ids are handed out
  // from 1000001 on), and up to an hour more at random: distinct per id for one seed.
  std::mt19937_64 rng(seed * 0x9E3779B97F4A7C15ULL ^ exercise_id);
  const std::uint64_t slot = exercise_id % 100000;
  const std::uint32_t start = year_2025_unix - static_cast<std::uint32_t>(fit_epoch_unix) +
                              static_cast<std::uint32_t>((seed % 1000) * 86400 + slot * 7200 +
                                                         rng() % 3600);
  return FitIdentity{static_cast<std::uint32_t>(exercise_id), start};
}

std::size_t fit_record_count(std::size_t size, FitShape shape) {
  size = std::max(size, min_fit_size);
  // A file too small for one recorded record is a simple one.
  if (shape == FitShape::recorded && size < recorded_fixed_size + 1 + recorded_size) shape = FitShape::simple;
  return (size - fixed_of(shape) - 1) / one_record(shape);
}

std::string make_fit_file(std::uint64_t exercise_id, std::uint64_t seed, std::size_t size,
                          FitShape shape) {
  size = std::max(size, min_fit_size);
  if (shape == FitShape::recorded && size < recorded_fixed_size + 1 + recorded_size) shape = FitShape::simple;
  // The product name soaks up what whole records cannot fill, so the size comes out exact.
  const std::size_t records = fit_record_count(size, shape);
  const std::size_t name_size = size - fixed_of(shape) - records * one_record(shape);

  const FitIdentity identity = fit_identity(exercise_id, seed);
  std::mt19937_64 rng(seed * 0x9E3779B97F4A7C15ULL ^ exercise_id ^ 0x5EC0);
  const std::uint32_t start = identity.time_created;

  std::string data;
  data.reserve(size);
  definition(data, 0, 0,
             {{0, 1, base_enum},
              {1, 2, base_uint16},
              {2, 2, base_uint16},
              {3, 4, base_uint32z},
              {4, 4, base_uint32},
              {8, static_cast<std::uint8_t>(name_size), base_string}});
  put8(data, 0x00);
  put8(data, 4);     // activity
  put16(data, 255);  // development
  put16(data, 1);
  put32(data, identity.serial_number);
  put32(data, start);
  const std::string_view name = "flow-sim";
  for (std::size_t i = 0; i < name_size; ++i)
    put8(data, i + 1 < name_size && i < name.size() ? name[i] : 0);

  if (shape == FitShape::recorded) {
    add_recorded(data, rng, start, records);
  } else {
  definition(data, 1, 20,
             {{253, 4, base_uint32},
              {3, 1, base_uint8},
              {4, 1, base_uint8},
              {5, 4, base_uint32},
              {7, 2, base_uint16}});
  std::uint32_t heart_rate = 70 + rng() % 40;
  std::uint32_t distance_cm = 0;
  for (std::size_t i = 0; i < records; ++i) {
    heart_rate = std::clamp<std::uint32_t>(heart_rate + rng() % 7 - 3, 60, 190);
    distance_cm += 250 + rng() % 150;
    put8(data, 0x01);
    put32(data, start + static_cast<std::uint32_t>(i));
    put8(data, heart_rate);
    put8(data, 80 + rng() % 15);
    put32(data, distance_cm);
    put16(data, 150 + rng() % 150);
  }
  }

  std::string file;
  put8(file, header_size);
  put8(file, 0x20);   // protocol 2.0
  put16(file, 2132);  // profile 21.32
  put32(file, static_cast<std::uint32_t>(data.size()));
  file += ".FIT";
  put16(file, fit_crc16(file));
  file += data;
  put16(file, fit_crc16(file));
  return file;
}

}  // namespace flow_sim
