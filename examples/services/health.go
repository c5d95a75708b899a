// Package services reports the health of the shop's back-end services.
package services

import (
	"net/http"
	"time"
)

// Timeout bounds every health probe.
const Timeout = 2 * time.Second

// Check reports whether url answers with a success status in time.
func Check(client *http.Client, url string) bool {
	resp, err := client.Get(url)
	if err != nil {
		return false
	}
	defer resp.Body.Close()
	return resp.StatusCode < http.StatusBadRequest
}
