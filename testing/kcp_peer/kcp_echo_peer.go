// kcp_echo_peer: an independent KCP peer for the tests and the benchmark, on github.com/xtaci/kcp-go.
//
//	kcp_echo_peer -mode raw      echoes every whole message through the library's KCP object
//	kcp_echo_peer -mode session  echoes through the library's sessions (long echoes come back split
//	                             into one-segment messages)
//	kcp_echo_peer -bench ADDR    the library's own client against a session-mode peer at ADDR
//
// The peers listen on 127.0.0.1, print "PORT <n>" on stdout and stop when stdin closes or nothing
// has arrived for -idle.
package main

import (
	"bufio"
	"encoding/binary"
	"flag"
	"fmt"
	"io"
	"net"
	"os"
	"sort"
	"sync"
	"sync/atomic"
	"time"

	kcp "github.com/xtaci/kcp-go"
)

// The connection settings the client uses.
const (
	mtu       = 1200
	sndWnd    = 32000
	rcvWnd    = 128000
	fastRes   = 2
	noDelay   = 1
	interval  = 1
	noCongest = 1
)

var lastSeen atomic.Int64

func touch() { lastSeen.Store(time.Now().UnixNano()) }

// Stops the process when stdin closes (the parent went away) or after idle without traffic.
func watchdog(idle time.Duration) {
	touch()
	go func() {
		_, _ = io.Copy(io.Discard, os.Stdin)
		os.Exit(0)
	}()
	go func() {
		for {
			time.Sleep(100 * time.Millisecond)
			if time.Since(time.Unix(0, lastSeen.Load())) > idle {
				os.Exit(0)
			}
		}
	}()
}

func printPort(addr net.Addr) {
	w := bufio.NewWriter(os.Stdout)
	fmt.Fprintf(w, "PORT %d\n", addr.(*net.UDPAddr).Port)
	w.Flush()
}

type rawPeer struct {
	kcp *kcp.KCP
}

func runRaw() {
	conn, err := net.ListenUDP("udp4", &net.UDPAddr{IP: net.IPv4(127, 0, 0, 1)})
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	_ = conn.SetReadBuffer(8 << 20)
	_ = conn.SetWriteBuffer(8 << 20)
	printPort(conn.LocalAddr())
	var mu sync.Mutex
	peers := map[string]*rawPeer{}
	go func() {
		for {
			time.Sleep(time.Millisecond)
			mu.Lock()
			for _, p := range peers {
				p.kcp.Update()
			}
			mu.Unlock()
		}
	}()
	buf := make([]byte, 65536)
	for {
		n, addr, err := conn.ReadFromUDP(buf)
		if err != nil {
			os.Exit(0)
		}
		touch()
		if n < 24 {
			continue
		}
		conv := binary.LittleEndian.Uint32(buf)
		key := fmt.Sprintf("%s/%d", addr.String(), conv)
		mu.Lock()
		p := peers[key]
		if p == nil {
			to := addr
			p = &rawPeer{kcp: kcp.NewKCP(conv, func(b []byte, size int) { _, _ = conn.WriteToUDP(b[:size], to) })}
			p.kcp.NoDelay(noDelay, interval, fastRes, noCongest)
			p.kcp.WndSize(sndWnd, rcvWnd)
			p.kcp.SetMtu(mtu)
			peers[key] = p
		}
		p.kcp.Input(buf[:n], true, false)
		for {
			size := p.kcp.PeekSize()
			if size < 0 {
				break
			}
			msg := make([]byte, size)
			p.kcp.Recv(msg)
			p.kcp.Send(msg)
		}
		mu.Unlock()
	}
}

func configure(s *kcp.UDPSession) {
	s.SetNoDelay(noDelay, interval, fastRes, noCongest)
	s.SetWindowSize(sndWnd, rcvWnd)
	s.SetMtu(mtu)
	s.SetStreamMode(false)
	s.SetWriteDelay(false)
	_ = s.SetReadBuffer(8 << 20)
	_ = s.SetWriteBuffer(8 << 20)
}

func runSession() {
	l, err := kcp.ListenWithOptions("127.0.0.1:0", nil, 0, 0)
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	_ = l.SetReadBuffer(8 << 20)
	_ = l.SetWriteBuffer(8 << 20)
	printPort(l.Addr())
	for {
		s, err := l.AcceptKCP()
		if err != nil {
			os.Exit(0)
		}
		configure(s)
		go func(s *kcp.UDPSession) {
			defer s.Close()
			buf := make([]byte, 1<<20)
			for {
				n, err := s.Read(buf)
				if err != nil {
					return
				}
				touch()
				if _, err := s.Write(buf[:n]); err != nil {
					return
				}
			}
		}(s)
	}
}

// The Go pair: this library's client against the session-mode peer at addr. Prints one line:
// "GO rtt_median_us=.. rtt_p99_us=.. throughput_mb_s=..".
func runBench(addr string, rounds int, total int) {
	s, err := kcp.DialWithOptions(addr, nil, 0, 0)
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	configure(s)
	defer s.Close()
	msg := make([]byte, 100)
	buf := make([]byte, 1<<20)
	rtts := make([]time.Duration, 0, rounds)
	for i := 0; i < rounds; i++ {
		start := time.Now()
		if _, err := s.Write(msg); err != nil {
			os.Exit(1)
		}
		got := 0
		for got < len(msg) {
			n, err := s.Read(buf)
			if err != nil {
				os.Exit(1)
			}
			got += n
		}
		rtts = append(rtts, time.Since(start))
	}
	sort.Slice(rtts, func(a, b int) bool { return rtts[a] < rtts[b] })
	mss := mtu - 24
	big := make([]byte, mss)
	start := time.Now()
	go func() {
		for sent := 0; sent < total; sent += mss {
			if _, err := s.Write(big); err != nil {
				return
			}
		}
	}()
	want := (total + mss - 1) / mss * mss
	for got := 0; got < want; {
		n, err := s.Read(buf)
		if err != nil {
			os.Exit(1)
		}
		got += n
	}
	secs := time.Since(start).Seconds()
	fmt.Printf("GO rtt_median_us=%d rtt_p99_us=%d throughput_mb_s=%.3f\n",
		rtts[len(rtts)/2].Microseconds(), rtts[len(rtts)*99/100].Microseconds(), float64(want)/1e6/secs)
}

func main() {
	mode := flag.String("mode", "raw", "raw or session")
	bench := flag.String("bench", "", "run the library's client against a session-mode peer at ADDR")
	rounds := flag.Int("rounds", 1000, "bench: sequential round trips")
	total := flag.Int("bytes", 10_000_000, "bench: bytes of the throughput run")
	idle := flag.Duration("idle", 20*time.Second, "stop after this long without traffic")
	flag.Parse()
	if *bench != "" {
		runBench(*bench, *rounds, *total)
		return
	}
	watchdog(*idle)
	switch *mode {
	case "raw":
		runRaw()
	case "session":
		runSession()
	default:
		fmt.Fprintln(os.Stderr, "unknown mode", *mode)
		os.Exit(2)
	}
}
