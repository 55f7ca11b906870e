#!/usr/bin/env bash
# tarivued beside tarivue -I (offscreen) on the same installation, in one run:
# the time from the start to "Activation UDP OK" (median of several starts)
# and the resident memory after 1,000 scans, with the ratios of tarivued to
# tarivue.
#   bench/tarivue/service/run.sh [scans] [starts] [build folder]
# The build folder (default: build) must hold bin/tarivue, bin/tarivued and
# bin/tarivue-articles: cmake --preset default && cmake --build --preset default
# The kiosk is a SCANTECH (answers at once, fixed port 9000): the run goes
# into a private network namespace (root: unshare -n), so that port 9000 of
# the machine does not matter, and, since the controller holds its port alone
# on every address, the kiosk gets a namespace of its own joined to it by a
# virtual Ethernet pair (controller 10.90.0.1, kiosk 10.90.0.2).
set -euo pipefail
cd "$(dirname "$0")/../../.."

scans=${1:-1000}
demarrages=${2:-15}
construction=${3:-build}
for f in tarivue tarivued tarivue-articles; do
  [ -x "$construction/bin/$f" ] || { echo "introuvable : $construction/bin/$f (construire d'abord)" >&2; exit 1; }
done
command -v python3 > /dev/null || { echo "python3 manquant (paquet Debian python3)" >&2; exit 1; }

if [ -z "${QUILLON_BANC_ISOLE:-}" ]; then
  [ "$(id -u)" = 0 ] && command -v unshare > /dev/null || { echo "root et unshare nécessaires (espaces de noms réseau)" >&2; exit 1; }
  exec env QUILLON_BANC_ISOLE=1 unshare -n bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
unshare -n sleep 1000000 &
porteur=$!
sleep 0.2
ip link add qctl type veth peer name qbor netns "$porteur"
ip addr add 10.90.0.1/24 dev qctl && ip link set qctl up
nsenter -t "$porteur" -n sh -c 'ip link set lo up && ip addr add 10.90.0.2/24 dev qbor && ip link set qbor up'
export QUILLON_BORNE_NETNS=/proc/$porteur/ns/net

dossier=$(mktemp -d /tmp/tarivued-banc.XXXXXX)
trap 'rm -rf "$dossier"; kill "$porteur"' EXIT
# One installation, both programs in its program folder (each reads
# QUILLON.INI from its own folder).
mkdir -p "$dossier/programme" "$dossier/serveur/\$001"
cp "$construction/bin/tarivue" "$construction/bin/tarivued" "$dossier/programme/"
printf '[COMMUN]\r\nCHEMIN_SERVEUR=%s\r\n' "$dossier/serveur" > "$dossier/programme/QUILLON.INI"
printf '[BORNE PRIX]\r\nTYPE DE BORNE=1\r\nTYPE RECHERCHE=0\r\n' > "$dossier/serveur/Quillon_Borne.ini"
printf '[COMMUN]\r\nNORME_EAN13=1\r\nNORME_EAN8=1\r\n' > "$dossier/serveur/\$001/PREFERENCES.INI"
{
  echo 'CODEEAN;LIBELLE;PVTTC'
  for i in $(seq 0 999); do printf '2000000%06d;ARTICLE %d;%d.49\n' "$i" "$i" "$((i % 50 + 1))"; done
} > "$dossier/articles.csv"
"$construction/bin/tarivue-articles" importe "$dossier/serveur/\$001" "$dossier/articles.csv" > /dev/null

python3 - "$dossier/programme" "$scans" "$demarrages" <<'PYTHON'
import ctypes, os, select, signal, socket, statistics, subprocess, sys, time

programme, scans, demarrages = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
activation = b"Activation UDP OK Port ecoute = "

def lance(nom):
    env = dict(os.environ, LC_ALL="C.UTF-8")
    for v in ("QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(v, None)
    arguments = [os.path.join(programme, nom), "-D001", "-A"]
    if nom == "tarivue":
        env["QT_QPA_PLATFORM"] = "offscreen"
        arguments.append("-I")
    debut = time.monotonic()
    p = subprocess.Popen(arguments, cwd=programme, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    lu = b""
    while activation not in lu:
        if p.poll() is not None or time.monotonic() - debut > 30:
            raise SystemExit(f"{nom} n'a pas démarré : {lu.decode(errors='replace')}")
        if select.select([p.stderr], [], [], 0.5)[0]:
            lu += os.read(p.stderr.fileno(), 65536)
    return p, time.monotonic() - debut

def arrete(p):
    p.send_signal(signal.SIGTERM)
    p.communicate(timeout=30)

def rss_mo(p):
    with open(f"/proc/{p.pid}/status") as f:
        for ligne in f:
            if ligne.startswith("VmRSS:"):
                return int(ligne.split()[1]) / 1024
    return 0.0

def mesure(nom):
    durees = []
    for _ in range(demarrages):
        p, duree = lance(nom)
        durees.append(duree * 1000)
        arrete(p)
    p, _ = lance(nom)
    # The kiosk in its own namespace, SCANTECH's port 9000 both ways: the
    # socket stays in the namespace it was made in.
    libc = ctypes.CDLL(None, use_errno=True)
    ici = os.open("/proc/self/ns/net", os.O_RDONLY)
    labas = os.open(os.environ["QUILLON_BORNE_NETNS"], os.O_RDONLY)
    libc.setns(labas, 0x40000000)
    borne = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    borne.bind(("10.90.0.2", 9000))
    libc.setns(ici, 0x40000000)
    borne.settimeout(5)
    for i in range(scans):
        borne.sendto(b"F2000000%06d\r" % (i % 1000), ("10.90.0.1", 9000))
        borne.recvfrom(8192)
    # What the pipe holds is read, so that it does not hold the program up.
    while select.select([p.stderr], [], [], 0)[0] and os.read(p.stderr.fileno(), 65536):
        pass
    rss = rss_mo(p)
    borne.close()
    arrete(p)
    return statistics.median(durees), rss

fenetre = mesure("tarivue")
service = mesure("tarivued")
print(f"{demarrages} démarrages, puis {scans} scans SCANTECH ; chaque programme mesuré dans le même passage")
print(f"{'programme':<22} {'démarrage (ms, médiane)':>24} {'RSS après les scans (Mo)':>26}")
print(f"{'tarivue -I (offscreen)':<22} {fenetre[0]:>24.1f} {fenetre[1]:>26.1f}")
print(f"{'tarivued':<22} {service[0]:>24.1f} {service[1]:>26.1f}")
print(f"rapport tarivued / tarivue : démarrage {service[0] / fenetre[0]:.2f}, mémoire {service[1] / fenetre[1]:.2f} (objectif : au plus 0.5 chacun)")
PYTHON
